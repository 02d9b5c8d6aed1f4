#!/usr/bin/env bash
# scripts/check-wide-objects on this build, and on two small objects: a file built for AVX2
# that emits an inline helper a plain file shares fails the check; the same helper kept in
# the wide file's own anonymous namespace passes.
set -euo pipefail
repo="$1"
build="$2"
check="$repo/scripts/check-wide-objects"
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
failed=0

fail() { echo "FAIL: $*" >&2; failed=1; }

out="$(python3 "$check" "$build" 2>&1)" || fail "the build as it is: $out"

mkdir -p "$work/shared" "$work/own"
cat >"$work/Twice.h" <<'CODE'
#pragma once
inline float twice(float x) { return x * 2.0f; }
CODE
cat >"$work/Plain.cpp" <<'CODE'
#include "Twice.h"
float plainTwice(float x) { return twice(x); }
CODE
cat >"$work/KernelAvx2.cpp" <<'CODE'
#include "Twice.h"
float wideTwice(float x) { return twice(x); }
CODE
cat >"$work/OwnKernelAvx2.cpp" <<'CODE'
namespace { float twice(float x) { return x * 2.0f; } }
float wideTwice(float x) { return twice(x); }
CODE
for folder in shared own; do
    c++ -O0 -c "$work/Plain.cpp" -o "$work/$folder/Plain.cpp.o"
done
c++ -O0 -mavx2 -c "$work/KernelAvx2.cpp" -o "$work/shared/KernelAvx2.cpp.o"
c++ -O0 -mavx2 -c "$work/OwnKernelAvx2.cpp" -o "$work/own/OwnKernelAvx2.cpp.o"

out="$(python3 "$check" "$work/shared" 2>&1)" && fail "a shared inline helper: passed: $out"
grep -qF "KernelAvx2.cpp.o: defines twice(float), which plain code also uses" <<<"$out" \
    || fail "a shared inline helper: the output does not name it: $out"
out="$(python3 "$check" "$work/own" 2>&1)" || fail "a helper of the wide file's own: $out"

exit "$failed"
