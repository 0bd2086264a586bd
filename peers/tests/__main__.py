"""python3 -m peers.tests [-j N]: every test module of the simulated service, N at a time
(default 4: the tests mostly wait on their services), each in a process of its own. Each
module's output is printed whole when it ends; the exit status is non-zero when any failed."""
import argparse
import concurrent.futures
import pathlib
import subprocess
import sys
import time

ROOT = pathlib.Path(__file__).resolve().parents[2]


def run_module(module):
    started = time.monotonic()
    done = subprocess.run([sys.executable, "-m", "unittest", "-v", f"peers.tests.{module}"],
                          cwd=ROOT, stdout=subprocess.PIPE, stderr=subprocess.STDOUT, text=True)
    return module, done.returncode, done.stdout, time.monotonic() - started


def main():
    parser = argparse.ArgumentParser(prog="python3 -m peers.tests")
    parser.add_argument("-j", "--jobs", type=int, default=4)
    jobs = max(1, parser.parse_args().jobs)
    modules = sorted(path.stem for path in (ROOT / "peers" / "tests").glob("test*.py"))
    failed = []
    with concurrent.futures.ThreadPoolExecutor(jobs) as pool:
        for future in concurrent.futures.as_completed([pool.submit(run_module, m) for m in modules]):
            module, code, output, seconds = future.result()
            print(f"=== {module}: {'ok' if code == 0 else 'FAILED'} in {seconds:.1f} s", flush=True)
            print(output, flush=True)
            if code != 0:
                failed.append(module)
    print(f"{len(modules) - len(failed)} of {len(modules)} modules passed" +
          (": failed " + ", ".join(sorted(failed)) if failed else ""))
    return 1 if failed or not modules else 0


if __name__ == "__main__":
    sys.exit(main())
