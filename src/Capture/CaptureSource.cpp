/*
 * Combines a source's identifiers, labels and pixel size, so a changed title normally changes the
 * hash.
 */
#include "Capture/CaptureSource.h"

#include "Math/Hashing.h"

std::size_t hashValue(const CaptureSource& source)
{
    return hashFields(source.id, source.kind, source.title, source.subtitle, source.pixelSize, source.displayID,
                      source.windowID, source.appBundleID);
}
