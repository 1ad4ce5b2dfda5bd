#pragma once

// A BlockFifo has 30 slots, and juce::AbstractFifo keeps one of them free to tell a full queue
// from an empty one, so at most 29 items wait. Written out rather than taken from BlockFifo, so
// that a change of the queue's size shows in the tests.
inline constexpr int blockFifoSlots = 30;
inline constexpr int blockFifoUsableDepth = blockFifoSlots - 1;
