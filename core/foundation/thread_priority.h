// Background work that yields the processor and the disk to the DJ's own.
#pragma once

namespace ovc {

// Lowers the calling thread's CPU and I/O priority for background work; a
// refusal is silent.
void set_background_priority();

}  // namespace ovc
