#!/usr/bin/env bash
# Measures how much of a corpus of Direct3D 9 shaders the engine takes as it is.
#
# Usage: tools/shader-corpus.sh CORPUS_DIR [BUILD_DIR]
#
# CORPUS_DIR holds the shader files and MANIFEST.tsv, one entry point a line:
#   relative/path/file.fx <TAB> ENTRY <TAB> vs|ps <TAB> target
# (lines starting with '#' are comments). Every entry is translated with `tarvtool shader`. Then
# every entry that translated is compiled and linked on OpenGL with `tarvtool link`: with the
# partner stage its technique's pass names (from `tarvtool fx dump`), or, for a pixel shader
# written alone, with a screen-quad vertex stage. Runs under xvfb-run when there is no display.
# Prints one line per entry (OK, TRANSLATE-FAIL or LINK-FAIL with the first message) and a tally.
set -uo pipefail
here=$(cd "$(dirname "$0")/.." && pwd)
corpus=${1:?usage: tools/shader-corpus.sh CORPUS_DIR [BUILD_DIR]}
build=${2:-"$here/build"}
tool="$build/tarvtool"
[ -x "$tool" ] || { echo "shader-corpus: no $tool (build first)" >&2; exit 2; }
[ -f "$corpus/MANIFEST.tsv" ] || { echo "shader-corpus: no $corpus/MANIFEST.tsv" >&2; exit 2; }
if [ -z "${DISPLAY:-}" ] && [ -z "${TARV_CORPUS_UNDER_XVFB:-}" ]; then
  TARV_CORPUS_UNDER_XVFB=1 exec xvfb-run -a -s "-screen 0 640x480x24" "$0" "$@"
fi

cd "$corpus"
out=$(mktemp)
trap 'rm -f "$out"' EXIT
total=0 translated=0 linked=0 linkfail=0
while IFS=$'\t' read -r file entry stage _; do
  [ -z "$file" ] || [ "${file:0:1}" = "#" ] && continue
  total=$((total + 1))
  if ! "$tool" shader "$file" "$entry" "$stage" > "$out" 2>&1; then
    printf 'TRANSLATE-FAIL\t%s\t%s\t%s\t%s\n' "$file" "$entry" "$stage" "$(grep -v '^$' "$out" | head -1 | cut -c1-160)"
    continue
  fi
  translated=$((translated + 1))
  # The partner stage: the first pass of the file's techniques that uses this entry point.
  partner=$("$tool" fx dump "$file" 2>/dev/null | awk -v entry="$entry" -v stage="$stage" '
    function settle() {
      if (done) return
      if (stage == "ps" && ps == entry && vs != "") { print vs; done = 1; exit }
      if (stage == "vs" && vs == entry && ps != "") { print ps; done = 1; exit }
    }
    /^    pass / { settle(); vs = ""; ps = "" }
    /vertex shader / { vs = $3 }
    /pixel shader / { ps = $3 }
    END { settle() }')
  if [ "$stage" = ps ]; then
    vs=${partner:--} ps=$entry
  else
    [ -z "$partner" ] && { printf 'OK\t%s\t%s\t%s\t(no pixel stage to link with)\n' "$file" "$entry" "$stage"; linked=$((linked + 1)); continue; }
    vs=$entry ps=$partner
  fi
  if "$tool" link "$file" "$vs" "$ps" > "$out" 2>&1; then
    linked=$((linked + 1))
    printf 'OK\t%s\t%s\t%s\t(%s + %s)\n' "$file" "$entry" "$stage" "$vs" "$ps"
  else
    linkfail=$((linkfail + 1))
    printf 'LINK-FAIL\t%s\t%s\t%s\t(%s + %s) %s\n' "$file" "$entry" "$stage" "$vs" "$ps" \
      "$(grep -v '^$' "$out" | grep -v '^Irrlicht\|^Linux\|^Using\|^llvmpipe\|^OpenGL\|^GLSL\|^INFO' | head -1 | cut -c1-200)"
  fi
done < MANIFEST.tsv
echo "entry points: $total; translated: $translated; translated and linked: $linked; translated but not linked: $linkfail"
