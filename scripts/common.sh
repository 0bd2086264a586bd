# Shared by scripts/test and scripts/demo.
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
jobs=$(nproc 2>/dev/null || echo 2)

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
  configure build/release -DCMAKE_BUILD_TYPE=Release -DCMAKE_C_COMPILER=gcc -DCMAKE_CXX_COMPILER=g++
}
