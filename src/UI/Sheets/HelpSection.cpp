/*
 * Draws a block's identifier at random, without reading its content.
 */
#include "UI/Sheets/HelpSection.h"

Uuid HelpBlock::id() const
{
    return Uuid::random();
}
