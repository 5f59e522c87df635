// Storage for map objects: blocks of a few sizes carved from large slabs
// and kept on free lists when their objects go, so that a world's objects
// take the memory of a world replaced before it without the general
// allocator's searches. Objects are made and deleted on the game's thread;
// each thread has slabs and free lists of its own.
#pragma once

#include <cstddef>

void* AllocateObjectBlock(std::size_t size);
// Gives back a block of AllocateObjectBlock's of the same size.
void ReleaseObjectBlock(void* block, std::size_t size) noexcept;
