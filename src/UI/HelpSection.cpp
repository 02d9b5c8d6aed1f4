/*
 * Gives a help block a new random id at every call.
 */
#include "UI/HelpSection.h"

Uuid HelpBlock::id() const
{
    return Uuid::random();
}
