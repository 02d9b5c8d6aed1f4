/*
 * Hashes a snapshot from its path in native form and the tick count of its save time.
 */
#include "Document/VersionSnapshot.h"

#include "Math/Hashing.h"

std::size_t hashValue(const VersionSnapshot& snapshot)
{
    return hashFields(snapshot.file.native(), static_cast<std::int64_t>(snapshot.savedAt.time_since_epoch().count()));
}
