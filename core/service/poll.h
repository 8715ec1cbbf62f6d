// When the poll loop contacts the service: its intervals and its decisions,
// kept apart from the loop so they can be checked without a clock or a network.
#pragma once

#include <cstdint>

namespace ovc {

// Steady-clock nanoseconds.
struct PollTiming {
  int64_t tick;             // one turn of the loop
  int64_t check_every;      // between two looks at the poll flag
  int64_t fetch_every;      // longest time without a fetch while all is well
  int64_t fetch_unsure;     // the same while offline or while the flag can't be read
  int64_t after_no_answer;  // pause after a fetch that got no answer at all
  int64_t after_failure;    // pause after any other failed fetch
  int64_t refetch;          // second fetch after the DJ's request status went up
  int64_t retry;            // between attempts of a push that failed
};

// The loop's figures; a test build can shorten them all in proportion.
PollTiming poll_timing();

// Whether a flag check (1 new requests, 0 none, 2 unknown) is followed by a
// fetch, `since_fetch` after the previous one.
bool fetch_due(int32_t flag, bool connected, int64_t since_fetch, const PollTiming& t);

// Pause before the next flag check after a failed fetch with this result code.
int64_t wait_after_failed_fetch(int32_t code, const PollTiming& t);

}  // namespace ovc
