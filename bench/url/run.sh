#!/bin/sh
# URL parse throughput beside Node's URL parser. Builds nothing; run after
#   cmake --build build/dev --target vireo_url_bench
# Usage: bench/url/run.sh [BUILD_DIR]   (default build/dev)
set -eu
here=$(cd "$(dirname "$0")" && pwd)
root=$(cd "$here/../.." && pwd)
build=${1:-$root/build/dev}
exec node "$here/bench.mjs" --bench "$build/vireo_url_bench" --testdata "$root/../shared/testdata/url"
