#!/usr/bin/env bash
# scripts/check-layers on this tree, on a copy of it with a wrong include planted, on a copy
# with bundle writes planted in a view, a route and a tool, on one with analysis runs planted
# in a sheet, a route and a tool, on one with vector paths planted
# outside the files named for their instruction set, on one with tests planted where no
# source folder is and under the wrong names, on one with widget classes planted in view
# files, and on
# small trees that each break one rule of the map (an unlisted include, an arrow that no
# include uses, a folder off the map, a circle).
set -euo pipefail
repo="$1"
check="$repo/scripts/check-layers"
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
failed=0

fail() { echo "FAIL: $*" >&2; failed=1; }

# expect <name> <exit code> <text the output must hold> <root>
expect() {
    local name="$1" code="$2" text="$3" root="$4" out status=0
    out="$(python3 "$check" --root "$root" 2>&1)" || status=$?
    [ "$status" = "$code" ] || fail "$name: exit $status, wanted $code: $out"
    grep -qF -- "$text" <<<"$out" || fail "$name: output lacks \"$text\": $out"
}

# expect_each <name> <root> <line the output must hold>...: the check fails on the tree.
expect_each() {
    local name="$1" root="$2" out wanted
    shift 2
    out="$(python3 "$check" --root "$root" 2>&1)" && fail "$name: passed: $out"
    for wanted in "$@"; do
        grep -qF -- "$wanted" <<<"$out" || fail "$name: output lacks \"$wanted\": $out"
    done
}

expect "the tree as it is" 0 "follow docs/architecture.md" "$repo"

# The real tree with one include against the map: the lowest area reaching for the highest.
mkdir -p "$work/planted"
cp -r "$repo/src" "$repo/docs" "$work/planted/"
victim="$(cd "$work/planted" && ls src/Support/*.h | head -n 1)"
printf '#include "UI/Design/Theme.h"\n' >>"$work/planted/$victim"
line="$(wc -l <"$work/planted/$victim")"
expect "a planted include" 1 "$victim:$line: Support includes UI/Design/Theme.h" "$work/planted"

# The real tree with a view, a route and a tool that write a bundle past App's session,
# each named its own way; a widget's repaint and a comment are no such write.
cp -r "$work/planted" "$work/writes"
cp "$repo/$victim" "$work/writes/$victim"
printf '%s\n' 'void plantedRestore(VersionSnapshot snapshot) { bundle_->update([&](Project& p) { p.notes = ""; }); }' \
    'void plantedRepaint() { bundleBadge_->update(); } // bundle_->save();' >>"$work/writes/src/UI/Sheets/VersionHistoryView.cpp"
printf '%s\n' 'void plantedRoute(AutomationPort& app) { app.currentBundle()->flushPendingSave(); }' \
    >>"$work/writes/src/Network/ClipEditRoutes.cpp"
printf '%s\n' 'void plantedTool(ProjectBundle& openBundle, Project p) { openBundle.setProject(std::move(p)); }' \
    >>"$work/writes/src/Agent/ToolExecutor.cpp"
expect_each "bundle writes" "$work/writes" "src/UI/Sheets/VersionHistoryView.cpp:$(( $(wc -l <"$repo/src/UI/Sheets/VersionHistoryView.cpp") + 1 )): UI writes a project bundle (update)" \
    "src/Network/ClipEditRoutes.cpp:$(wc -l <"$work/writes/src/Network/ClipEditRoutes.cpp"): Network writes a project bundle (flushPendingSave)" \
    "src/Agent/ToolExecutor.cpp:$(wc -l <"$work/writes/src/Agent/ToolExecutor.cpp"): Agent writes a project bundle (setProject)" \
    "check-layers: 3 against"

# The real tree with a sheet, a route and a tool that run an analysis past App's
# ClipAnalyses, each its own way; the engines' types, a pure helper and a comment are no run.
cp -r "$work/planted" "$work/runs"
cp "$repo/$victim" "$work/runs/$victim"
printf '%s\n' 'void plantedDetect(AppState& s, const SilenceDetector::HeardSound& h) { s.environment().analyses.detectSilences(h, 0.02, 0.5, true); }' \
    'AutoRecompose::Strategy plantedStrategy = AutoRecompose::Strategy::followCursor; // SilenceDetector(x)' \
    'std::string plantedLabel(const SilenceDetector::RegionType& t) { return SilenceDetector::label(t); }' \
    >>"$work/runs/src/UI/Sheets/SilenceRemovalSheet.cpp"
printf '%s\n' 'void plantedReframe(const std::filesystem::path& movie) { (void)AutoRecompose().recompose(movie, 1.0, std::nullopt, {}, {}); }' \
    >>"$work/runs/src/Network/AnalysisRoutes.cpp"
printf '%s\n' 'void plantedTranscribe(const std::filesystem::path& file) { (void)LocalWhisper::shared().transcribe(file); }' \
    >>"$work/runs/src/Agent/ToolExecutor.cpp"
expect_each "analysis runs" "$work/runs" "src/UI/Sheets/SilenceRemovalSheet.cpp:$(( $(wc -l <"$repo/src/UI/Sheets/SilenceRemovalSheet.cpp") + 1 )): UI runs an analysis (analyses)" \
    "src/Network/AnalysisRoutes.cpp:$(wc -l <"$work/runs/src/Network/AnalysisRoutes.cpp"): Network runs an analysis (AutoRecompose)" \
    "src/Agent/ToolExecutor.cpp:$(wc -l <"$work/runs/src/Agent/ToolExecutor.cpp"): Agent runs an analysis (LocalWhisper)" \
    "check-layers: 3 against"

# The real tree with vector paths where the build does not compile them for their lanes: a
# target attribute in a plain file, wide intrinsics in a plain file, and a plain file that
# includes a header of wide registers. The same lines in an instruction-set file pass.
cp -r "$work/planted" "$work/lanes"
cp "$repo/$victim" "$work/lanes/$victim"
printf '%s\n' '__attribute__((target("avx2"))) void plantedWide() {}' >>"$work/lanes/src/Effects/CubeLUT.cpp"
printf '%s\n' '__m256 plantedLanes() { return _mm256_setzero_ps(); }' >>"$work/lanes/src/Compositor/AreaShrink.cpp"
printf '%s\n' '#include "Effects/CubeLUTWide.h"' >>"$work/lanes/src/Effects/CubeLUTKernels.h"
printf '%s\n' '__m256 plantedLanes() { return _mm256_setzero_ps(); }' >>"$work/lanes/src/Effects/CubeLUTAvx2.cpp"
expect_each "vector paths" "$work/lanes" "src/Effects/CubeLUT.cpp:$(wc -l <"$work/lanes/src/Effects/CubeLUT.cpp"): asks for wider lanes in its code" \
    "src/Compositor/AreaShrink.cpp: uses eight- or sixteen-lane registers but is not named for its instruction set" \
    "src/Effects/CubeLUTKernels.h:$(wc -l <"$work/lanes/src/Effects/CubeLUTKernels.h"): includes Effects/CubeLUTWide.h" \
    "check-layers: 3 against"

# The real tree with its tests, and tests planted in a folder that mirrors no source folder,
# a file with the other suffix, and a file of test cases not named for a test; a fixture
# beside them, and the folders listed as having no source folder, pass.
mkdir -p "$work/tests"
cp -r "$repo/src" "$repo/docs" "$repo/tests" "$work/tests/"
mkdir -p "$work/tests/tests/Shell"
printf '%s\n' 'TEST(Planted, Stray) {}' >"$work/tests/tests/Shell/PlantedTest.cpp"
printf '%s\n' 'TEST(Planted, OtherSuffix) {}' >"$work/tests/tests/Network/PlantedTests.cpp"
printf '%s\n' 'TEST_F(PlantedFixture, Unnamed) {}' >"$work/tests/tests/Network/PlantedCases.cpp"
printf '%s\n' 'int plantedHelper() { return 1; }' >"$work/tests/tests/Network/PlantedHelper.cpp"
printf '%s\n' '# planted' >"$work/tests/tests/Install/planted.sh"
expect_each "test layout" "$work/tests" "tests/Shell: names no source folder (src/Shell)" \
    "tests/Network/PlantedTests.cpp: a test source ends in Test.cpp, not Tests.cpp" \
    "tests/Network/PlantedCases.cpp: holds tests, so its name ends in Test.cpp" \
    "check-layers: 3 against"

# The real tree with widget classes planted in the .cpp files of views: one on a Qt widget,
# one on a button beside another base and one on a widget class of the project's own
# (RoundedPanel, itself on QWidget in a header). An accessibility interface, a delegate, a view's
# own nested class, a widget in a header, a widget in a comment and a class of a lower area
# pass.
cp -r "$work/planted" "$work/widgets"
cp "$repo/$victim" "$work/widgets/$victim"
printf '%s\n' 'class PlantedBadge final : public QLabel {' 'public:' '    using QLabel::QLabel;' '};' \
    'class PlantedAccessible : public QAccessibleWidget {};' \
    'class TimelineWidget::PlantedPart : public QWidget {};' \
    '// class PlantedNote : public QWidget {};' >>"$work/widgets/src/UI/Timeline/TimelineWidget.cpp"
printf '%s\n' 'struct PlantedSwitch' '    : public QAbstractButton, public AccessibleValue {' '};' \
    'class PlantedDelegate final : public QStyledItemDelegate {};' \
    'class PlantedCard : public RoundedPanel {};' >>"$work/widgets/src/UI/Editor/EditorToolbar.cpp"
printf '%s\n' 'class PlantedHeaderWidget : public QWidget {};' >>"$work/widgets/src/UI/Editor/EditorToolbar.h"
printf '%s\n' 'class PlantedLowerWidget : public QWidget {};' >>"$work/widgets/src/Capture/CaptureEngine.cpp"
expect_each "widget classes" "$work/widgets" "src/UI/Timeline/TimelineWidget.cpp:$(( $(wc -l <"$repo/src/UI/Timeline/TimelineWidget.cpp") + 1 )): defines the widget class PlantedBadge (QLabel)" \
    "src/UI/Editor/EditorToolbar.cpp:$(( $(wc -l <"$repo/src/UI/Editor/EditorToolbar.cpp") + 1 )): defines the widget class PlantedSwitch (QAbstractButton)" \
    "src/UI/Editor/EditorToolbar.cpp:$(( $(wc -l <"$repo/src/UI/Editor/EditorToolbar.cpp") + 5 )): defines the widget class PlantedCard (RoundedPanel)" \
    "check-layers: 3 against"

# Small trees: tree <name> <map rows> then files as path=content pairs.
tree() {
    local root="$work/$1" rows="$2"; shift 2
    mkdir -p "$root/docs" "$root/src"
    { echo "| Area | Owns | May include |"; echo "|---|---|---|"; printf '%s\n' "$rows"; } >"$root/docs/architecture.md"
    for pair in "$@"; do
        mkdir -p "$(dirname "$root/src/${pair%%=*}")"
        printf '%s\n' "${pair#*=}" >"$root/src/${pair%%=*}"
    done
    echo "$root"
}

rows='| `Low` | basics | — |
| `Platform/A` | a | `Low` |
| `Platform/B` | b | `Platform/A` |
| `High` | the rest | `Low`, `Platform/*` |'
expect "allowed arrows, a family by wildcard, own area and outside headers" 0 "6 includes in 4 files" "$(tree ok "$rows" \
    'Low/L.h=#include "Low/Other.h"' \
    'Platform/A/A.cpp=#include "Low/L.h"' \
    'Platform/B/B.cpp=#include "Platform/A/A.h"' \
    'High/H.cpp=#include "Platform/B/B.h"
#include "Low/L.h"
#include <QString>
#include "generated/version.h"')"
expect "a sibling platform area not listed" 1 "src/Platform/A/A.cpp:1: Platform/A includes Platform/B/B.h" "$(tree sibling "$rows" \
    'Platform/A/A.cpp=#include "Platform/B/B.h"')"
expect "an include upwards" 1 "src/Low/L.h:2: Low includes High/H.h, but Low may include only: nothing" "$(tree upward "$rows" \
    'Low/L.h=// a comment
#include "High/H.h"')"
expect "an arrow of the map that no include uses" 1 "docs/architecture.md: High may include Low, but no file of High does" \
    "$(tree unused "$rows" \
    'Low/L.h=int l;' \
    'Platform/A/A.cpp=#include "Low/L.h"' \
    'High/H.cpp=#include "Platform/A/A.h"')"
expect "a folder the map does not name" 1 "src/Stray/S.cpp: its folder Stray is no area" "$(tree stray "$rows" \
    'Stray/S.cpp=int s;')"
expect "a map in a circle" 1 "the map runs in a circle: A -> B -> A" "$(tree circle '| `A` | a | `B` |
| `B` | b | `A` |' 'A/A.h=int a;')"
expect "no map" 2 "has no table of areas with a \"May include\" column" "$(tree nomap '' )"

exit "$failed"
