#!/usr/bin/env bash
# Renders each Markdown file with cmark and fails when an image or a relative link of the
# HTML names a file that is not in the repository, or a picture is larger than the README
# can carry. The README must show at least one picture.
set -euo pipefail
root=$1
shift
max_image_bytes=153600
failed=0
html=$(mktemp)
trap 'rm -f "$html"' EXIT

tracked() {
  if git -C "$root" rev-parse --is-inside-work-tree >/dev/null 2>&1; then
    git -C "$root" ls-files --error-unmatch -- "$1" >/dev/null 2>&1
  else
    [ -e "$root/$1" ]
  fi
}

for page in "$@"; do
  cmark "$root/$page" >"$html"
  folder=$(dirname "$page")
  images=0
  while IFS=$'\t' read -r kind target; do
    case "$target" in
      *://*|mailto:*|\#*) continue ;;
    esac
    file=${target%%#*}
    path=$(realpath -m --relative-to="$root" "$root/$folder/$file")
    if ! tracked "$path"; then
      echo "$page: $kind $target is not in the repository" >&2
      failed=1
      continue
    fi
    if [ "$kind" = image ]; then
      images=$((images + 1))
      size=$(stat -c %s "$root/$path")
      if [ "$size" -gt "$max_image_bytes" ]; then
        echo "$page: image $target has $size bytes, more than $max_image_bytes" >&2
        failed=1
      fi
    fi
  done < <(grep -o -E '<img src="[^"]*"|<a href="[^"]*"' "$html" |
           sed -E 's/^<img src="(.*)"$/image\t\1/; s/^<a href="(.*)"$/link\t\1/')
  if [ "$page" = README.md ] && [ "$images" -eq 0 ]; then
    echo "$page: shows no picture" >&2
    failed=1
  fi
done
exit "$failed"
