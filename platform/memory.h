#pragma once
// How the process's heap treats large blocks.

namespace kelmora {

// Gives every large block (a megabyte or more) pages of its own, which go
// back to the system when the block is freed, as the Windows heap already
// does. Without it the C library on Linux raises that limit each time a
// large block is freed, after which the short-lived buffers of building and
// sorting a large tree stay in the process as free heap memory. Call once,
// before the first threads start.
void KeepLargeBlocksApart();

}  // namespace kelmora
