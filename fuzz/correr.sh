#!/bin/sh
# Runs one fuzz target from its corpus and seeds for SORVENIA_FUZZ_SEGUNDOS
# seconds, else for the configured default. scripts/test.sh sets the variable
# so that the whole fuzz stage keeps one time budget however many targets
# there are.
#   correr.sh <program> <longest input> <default seconds> <corpus folder>...
set -eu
programa=$1
largo=$2
defecto=$3
shift 3
exec "$programa" -max_total_time="${SORVENIA_FUZZ_SEGUNDOS:-$defecto}" -rss_limit_mb=2048 -max_len="$largo" "$@"
