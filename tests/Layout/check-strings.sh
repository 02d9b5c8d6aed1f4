#!/usr/bin/env bash
# scripts/check-strings on this tree, and on copies of it with a sentence used as a key (through
# a wrapper, in a helper's second place, in a choice of two), a dotted key no table has, a table
# key that is no dotted key (which leaves its lookup without a key), a key two tables hold and
# texts shown as they are (to a Qt setter and through a helper of the view); a key made at run
# time, an object name and a symbol pass.
set -euo pipefail
repo="$1"
check="$repo/scripts/check-strings"
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
failed=0

fail() { echo "FAIL: $*" >&2; failed=1; }

out="$(python3 "$check" --root "$repo" 2>&1)" || fail "the tree as it is: $out"
grep -qF "follow the string tables" <<<"$out" || fail "the tree as it is: $out"

mkdir -p "$work/planted"
cp -r "$repo/src" "$work/planted/"
view="src/UI/Panels/ExportQueueView.cpp"
printf '%s\n' 'QString plantedSentence() { return localizedText("Exports in a sentence"); }' \
    'QString plantedKey() { return localizedText("export.queue.noSuchText"); }' \
    'QString plantedRuntimeKey(std::string name) { return localizedText("export.preset." + name); }' \
    'QString plantedChoice(bool on) { return localizedText(on ? "Planted on" : "export.queue.title"); }' \
    'QString plantedHelper(int place, const char* titleKey) { return localizedText(titleKey).arg(place); }' \
    'QString plantedHelperUse() { return plantedHelper(1, "Planted command"); }' \
    'void plantedTip(QWidget& widget) { widget.setToolTip(QStringLiteral("Planted tip")); }' \
    'QLabel* plantedLabel(const QString& text, std::string_view symbol) { return new QLabel(text + QString::fromUtf8(symbol.data())); }' \
    'QLabel* plantedLabelUse() { return plantedLabel(QStringLiteral("Planted label"), "star.fill"); }' \
    'void plantedNames(QWidget& widget) { widget.setObjectName(QStringLiteral("Planted Name")); widget.setAccessibleName(plantedLabel(QStringLiteral("plantedSymbol"), "x")->text()); }' >>"$work/planted/$view"
printf '%s\n' 'std::string plantedWrapped(std::string_view key) { return std::string(localizedString(key)); }' \
    'std::string plantedWrapper() { return plantedWrapped("Wrapped sentence"); }' >>"$work/planted/src/App/AppErrors.cpp"
table="$work/planted/src/Strings/LiveStrings.cpp"
sed -i 's/{"live.audio.audioInputs", "Audio Inputs"},/{"Audio Inputs", "Audio Inputs"},\n    {"export.queue.title", "Exports"},/' "$table"
out="$(python3 "$check" --root "$work/planted" 2>&1)" && fail "planted: passed: $out"
lines="$(wc -l <"$work/planted/$view")"
for wanted in "$view:$((lines - 9)): \"Exports in a sentence\" is looked up as a key" \
    "$view:$((lines - 8)): no table has the key \"export.queue.noSuchText\"" \
    "$view:$((lines - 6)): \"Planted on\" is looked up as a key" \
    "$view:$((lines - 4)): \"Planted command\" is looked up as a key" \
    "$view:$((lines - 3)): \"Planted tip\" is shown as it is" \
    "$view:$((lines - 1)): \"Planted label\" is shown as it is" \
    "src/App/AppErrors.cpp:$(wc -l <"$work/planted/src/App/AppErrors.cpp"): \"Wrapped sentence\" is looked up as a key" \
    "the key \"Audio Inputs\" is no dotted key" \
    "the key \"export.queue.title\" is in src/Strings/ExportStrings.cpp too" \
    "no table has the key \"live.audio.audioInputs\"" \
    "check-strings: 10 against the string tables"; do
    grep -qF -- "$wanted" <<<"$out" || fail "planted: output lacks \"$wanted\": $out"
done

exit "$failed"
