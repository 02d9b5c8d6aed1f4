/*
 * Holds one playhead reader at a time; a return from any but the current lender changes nothing,
 * so a newer loan survives.
 */
#include "UI/Shell/ViewRequests.h"

void ViewRequests::lendPlayhead(const QObject& lender, std::function<double()> read)
{
    lender_ = &lender;
    playhead_ = std::move(read);
}

void ViewRequests::returnPlayhead(const QObject& lender)
{
    if (lender_ != &lender)
        return;
    lender_.clear();
    playhead_ = nullptr;
}

double ViewRequests::playhead() const { return lender_ && playhead_ ? playhead_() : 0; }
