#!/usr/bin/env bash
# Runs the benchmarks of a release build: every one, or the one named.
#   run-benchmarks.sh [build] [name] [what the tree is]
set -euo pipefail
build="${1:-build}"
only="${2:-}"
tree="${3:-}"
for b in "$build"/bench/kivo-bench-${only:-*}; do
  [ -x "$b" ] || continue
  echo "== $(basename "$b")${tree:+ ($tree)}"
  "$b"
done
