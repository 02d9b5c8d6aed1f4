/*
 * Gives each inspector tab the symbol name and the label text that its button shows. InspectorView
 * asks for both once per tab while it builds the strip, and takes the label again to name the undo
 * step of a change. The label is found in two steps, from tab to catalogue key and from key to
 * text. Nothing here keeps state.
 */
#include "UI/Inspector/InspectorTab.h"

#include "UI/Localization/LocalizedText.h"

std::string_view icon(InspectorTab tab)
{
    // This switch and the one in labelKey() have no default case, so a compiler that checks enum
    // switches can warn when a new tab is left out.
    switch (tab) {
    case InspectorTab::background: return "paintpalette";
    case InspectorTab::frame: return "square.dashed";
    case InspectorTab::cursor: return "cursorarrow.click";
    case InspectorTab::zoom: return "plus.magnifyingglass";
    case InspectorTab::camera: return "camera";
    case InspectorTab::color: return "paintbrush";
    case InspectorTab::transition: return "arrow.triangle.2.circlepath";
    case InspectorTab::text: return "textformat";
    case InspectorTab::captions: return "captions.bubble";
    case InspectorTab::perspective: return "cube.transparent";
    case InspectorTab::speed: return "gauge.with.needle";
    case InspectorTab::keyframes: return "diamond";
    case InspectorTab::stickers: return "photo.on.rectangle";
    case InspectorTab::audio: return "waveform";
    }
    // Reached only by a value that is none of the enumerators, such as a cast integer; it gets
    // Background's symbol.
    return "paintpalette";
}

std::string_view labelKey(InspectorTab tab)
{
    switch (tab) {
    case InspectorTab::background: return "inspector.tab.background";
    case InspectorTab::frame: return "inspector.tab.frame";
    case InspectorTab::cursor: return "inspector.tab.cursor";
    case InspectorTab::zoom: return "inspector.tab.zoom";
    case InspectorTab::camera: return "inspector.tab.camera";
    case InspectorTab::color: return "inspector.tab.color";
    case InspectorTab::transition: return "inspector.tab.transition";
    case InspectorTab::text: return "inspector.tab.text";
    case InspectorTab::captions: return "inspector.tab.captions";
    case InspectorTab::perspective: return "inspector.tab.perspective";
    case InspectorTab::speed: return "inspector.tab.speed";
    case InspectorTab::keyframes: return "inspector.tab.keyframes";
    case InspectorTab::stickers: return "inspector.tab.stickers";
    case InspectorTab::audio: return "inspector.tab.audio";
    }
    return "inspector.tab.background";
}

QString localizedLabel(InspectorTab tab)
{
    // Three labels carry their English text in the program.
    switch (tab) {
    case InspectorTab::speed: return localizedText(labelKey(tab), "Speed");
    case InspectorTab::keyframes: return localizedText(labelKey(tab), "Keyframes");
    case InspectorTab::stickers: return localizedText(labelKey(tab), "Stickers");
    // A new tab lands here without such a warning.
    default: return localizedText(labelKey(tab));
    }
}
