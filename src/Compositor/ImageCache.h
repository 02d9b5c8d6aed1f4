#pragma once

#include "Platform/Image/Image.h"

#include <cstddef>
#include <mutex>
#include <optional>
#include <unordered_map>

// One of the compositor's bitmap caches, safe to use from any thread: it carries its own
// lock, held only for a look-up or an insertion, never while an image is built. Before an
// insertion, a cache holding more than its entry bound, or whose bytes would pass its
// byte bound, is emptied completely; an image larger than the byte bound alone is not
// stored.
template <class Key, class Hash = std::hash<Key>>
class ImageCache {
public:
    ImageCache(std::size_t maxEntries, std::size_t maxBytes) : maxEntries_(maxEntries), maxBytes_(maxBytes) {}

    std::optional<Image> find(const Key& key) const
    {
        std::lock_guard guard(lock_);
        const auto found = entries_.find(key);
        if (found == entries_.end()) {
            return std::nullopt;
        }
        return found->second;
    }

    void insert(const Key& key, const Image& image)
    {
        const std::size_t bytes = bytesOf(image);
        if (bytes > maxBytes_) {
            return;
        }
        std::lock_guard guard(lock_);
        if (entries_.size() > maxEntries_ || bytes_ + bytes > maxBytes_) {
            entries_.clear();
            bytes_ = 0;
        }
        if (const auto old = entries_.find(key); old != entries_.end()) {
            bytes_ -= bytesOf(old->second);
        }
        entries_.insert_or_assign(key, image);
        bytes_ += bytes;
    }

    // The image kept under `key`, else what `make` builds (an Image or an optional one),
    // kept unless it is none or null: a failure is tried again the next time. Two threads
    // that miss together both build; the later insertion stands.
    template <class Make>
    std::optional<Image> findOrMake(const Key& key, Make make)
    {
        if (std::optional<Image> found = find(key)) {
            return found;
        }
        std::optional<Image> made = make();
        if (!made || made->isNull()) {
            return std::nullopt;
        }
        insert(key, *made);
        return made;
    }

    std::size_t size() const
    {
        std::lock_guard guard(lock_);
        return entries_.size();
    }
    std::size_t bytes() const
    {
        std::lock_guard guard(lock_);
        return bytes_;
    }

private:
    static std::size_t bytesOf(const Image& image)
    {
        return static_cast<std::size_t>(image.qimage().sizeInBytes());
    }

    mutable std::mutex lock_;
    std::unordered_map<Key, Image, Hash> entries_;
    std::size_t maxEntries_;
    std::size_t maxBytes_;
    std::size_t bytes_ = 0;
};
