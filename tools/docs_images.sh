#!/usr/bin/env bash
# Retakes the pictures of docs/images/ from the current sources: builds the
# editor's end-to-end test into build/ (VN_BUILD_DIR) and copies the
# screenshot it takes of the editor page, at 1300 x 740 against a simulated
# Corvane II Stage (the first slot selected), to docs/images/editor_page.png.
#   tools/docs_images.sh          (--help, --version; it takes no other argument)
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
. "$root/scripts/common.sh"
vn_answer_help_or_version "$0" "$@"
[ $# -eq 0 ] || vn_usage_error "$0" "unknown argument '$1'; it takes none"
vn_private_runtime_until_exit
build="${VN_BUILD_DIR:-$root/build}"
"$root/scripts/build.sh" --target editor_page_e2e_test VNUSBTools vn-virtual-unit
shot="$build/artifacts/editor_page_stage_en.png"
rm -f "$shot"
(cd "$build" && env VN_TEST_BIN_DIR="$build/bin" VN_SOURCE_DIR="$root" QT_QPA_PLATFORM=offscreen \
  XDG_STATE_HOME="$build/test-state" "$build/bin/editor_page_e2e_test" \
  --gtest_filter='Variants/EditorE2E.ScreenshotsInEnglishAndChinese/0' >/dev/null)
[ -s "$shot" ] || { echo "docs_images: the test wrote no $shot" >&2; exit 1; }
cp "$shot" "$root/docs/images/editor_page.png"
echo "docs_images: docs/images/editor_page.png retaken"
