# Shared by scripts/test and scripts/demo.
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
jobs=$(nproc 2>/dev/null || echo 2)

# The three builds compile 2.3 GB of objects into the compiler cache. ccache's default
# 5 GB, shared with whatever else this user builds, would drop some of them before the next
# clone's build. A size the user chose stays.
if command -v ccache >/dev/null && ccache -p 2>/dev/null | grep '^(default) max_size' >/dev/null; then
  export CCACHE_MAXSIZE=${CCACHE_MAXSIZE:-12G}
fi

install_deps() {
  if [ "$(id -u)" -eq 0 ]; then
    "$root/scripts/install-deps"
  else
    echo "Not root: assuming the packages of scripts/install-deps are installed."
  fi
}

# configure <build dir> <cmake args...>
configure() {
  local dir=$1; shift
  cmake -S "$root" -B "$root/$dir" -G Ninja "$@" >"$root/$dir.configure.log" 2>&1 || {
    cat "$root/$dir.configure.log"; return 1; }
}

configure_release() {
  configure build/release -DCMAKE_BUILD_TYPE=Release -DCMAKE_C_COMPILER=gcc -DCMAKE_CXX_COMPILER=g++ \
    -DLUMORA_RELEASE_UNIT_TESTS=OFF
}
