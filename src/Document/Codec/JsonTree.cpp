/*
 * Grows one JSON value out of a stream of parser events. Scalars and freshly opened containers
 * both go through place(), which attaches them to the innermost open container; open_ is the stack
 * of those containers, pointing into root_. The pointers hold because only the innermost container
 * grows, so its open ancestors stay where they are.
 */
#include "Document/Codec/JsonTree.h"

#include <fmt/format.h>

JsonTreeBuilder::JsonTreeBuilder(std::size_t maxDepth) : maxDepth_(maxDepth) {}

bool JsonTreeBuilder::refuse(std::string reason)
{
    refusal_ = std::move(reason);
    return false;
}

Json* JsonTreeBuilder::place(Json value)
{
    if (!started_) {
        started_ = true;
        root_ = std::move(value);
        return &root_;
    }
    Json& parent = *open_.back();
    if (parent.is_array()) {
        parent.push_back(std::move(value));
        return &parent.back();
    }
    // A repeated key keeps its later value, as the library's parser does.
    Json& member = parent[key_];
    member = std::move(value);
    return &member;
}

bool JsonTreeBuilder::value(Json value)
{
    place(std::move(value));
    return true;
}

bool JsonTreeBuilder::key(std::string& key)
{
    key_ = std::move(key);
    return true;
}

bool JsonTreeBuilder::open(Json container)
{
    // With a limit of 2, the third bracket of [[[ finds two containers open and is refused before
    // it is stored.
    if (open_.size() >= maxDepth_)
        return refuse(fmt::format("nested deeper than {} levels", maxDepth_));
    open_.push_back(place(std::move(container)));
    return true;
}

bool JsonTreeBuilder::close()
{
    open_.pop_back();
    return true;
}

Json JsonTreeBuilder::take()
{
    // Lets the next value placed become a new root.
    started_ = false;
    return std::move(root_);
}

bool JsonTreeEvents::parse_error(std::size_t, const std::string&, const nlohmann::detail::exception& error)
{
    syntaxError_ = error.what();
    return false;
}
