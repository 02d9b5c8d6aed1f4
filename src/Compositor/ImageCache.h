#pragma once

#include "Platform/Image/Image.h"

#include <cstddef>
#include <optional>
#include <unordered_map>

// One of the compositor's bitmap caches. It holds no lock of its own: the compositor
// guards every cache with its single cache lock. Before an insertion, a cache holding
// more than its entry bound, or whose bytes would pass its byte bound, is emptied
// completely; an image larger than the byte bound alone is not stored.
template <class Key, class Hash = std::hash<Key>>
class ImageCache {
public:
    ImageCache(std::size_t maxEntries, std::size_t maxBytes) : maxEntries_(maxEntries), maxBytes_(maxBytes) {}

    std::optional<Image> find(const Key& key) const
    {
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

    std::size_t size() const { return entries_.size(); }
    std::size_t bytes() const { return bytes_; }

private:
    static std::size_t bytesOf(const Image& image)
    {
        return static_cast<std::size_t>(image.qimage().sizeInBytes());
    }

    std::unordered_map<Key, Image, Hash> entries_;
    std::size_t maxEntries_;
    std::size_t maxBytes_;
    std::size_t bytes_ = 0;
};
