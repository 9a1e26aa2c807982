#!/usr/bin/env bash
# Runs every benchmark of a release build.
set -euo pipefail
build="${1:-build}"
for b in "$build"/bench/kivo-bench-*; do
  [ -x "$b" ] || continue
  echo "== $(basename "$b")"
  "$b"
done
