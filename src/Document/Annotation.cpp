/*
 * Hashes, writes and reads an annotation through one shared list of key and member pairs, so the
 * three operations cannot differ in the members they cover or the keys they use.
 */
#include "Document/Annotation.h"

#include "Document/Codec/MathJson.h"
#include "Document/RecordFields.h"

namespace {

// The record type is generic so that one list serves a const annotation being written and a
// mutable one being read.
constexpr auto annotationFields = [](auto& annotation, auto&& field) {
    field("id", annotation.id);
    field("kind", annotation.kind);
    field("timeRange", annotation.timeRange);
    field("position", annotation.position);
    field("endPosition", annotation.endPosition);
    field("color", annotation.color);
    field("strokeWidth", annotation.strokeWidth);
    field("size", annotation.size);
    field("animation", annotation.animation);
};

} // namespace

std::size_t hashValue(const Annotation& annotation) { return hashRecord(annotation, annotationFields); }
Json toJson(const Annotation& annotation) { return writeRecord(annotation, annotationFields); }
DecodeResult fromJson(const Json& json, Annotation& annotation) { return readRecord(json, annotation, annotationFields); }
