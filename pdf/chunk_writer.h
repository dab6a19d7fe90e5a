// Appends full chunks of output to the file on a second thread while the
// conversion fills the next ones, so the disk and the text flow overlap.
#pragma once

#include <condition_variable>
#include <cstddef>
#include <mutex>
#include <thread>
#include <vector>

#include "engine/conversion_state.h"
#include "engine/platform.h"

namespace quorvel {

// Appends `text` to the output file; a failure is only remembered in the
// run's status (the run reports it once, at its end).
void appendchunk(ConversionState& st, const Platform& pf, std::string_view text);

// Attached to a state for one run. The file receives the same chunks, each
// appended on its own, in the same order as without it; only the time of each
// append moves. Chunks travel in batches: waking the other thread for every
// chunk would cost more than the overlap gains.
class ChunkWriter {
public:
    static constexpr std::size_t kBatch = 8;

    ChunkWriter(ConversionState& st, const Platform& pf);
    // Returns once every whole chunk is in the file (or has failed), so the
    // run's write status may be read after it. Text after the last whole chunk
    // is dropped: only a run that failed before its closing line leaves any.
    ~ChunkWriter();
    ChunkWriter(const ChunkWriter&) = delete;
    ChunkWriter& operator=(const ChunkWriter&) = delete;

    // The pending output up to here is a whole chunk for the file.
    void endchunk();

private:
    // Appends each chunk of `text` that `ends` marks, one append each.
    void appendchunks(std::string_view text, const std::vector<std::size_t>& ends);
    void handover();
    void run();

    ConversionState& st_;
    const Platform& pf_;
    std::vector<std::size_t> ends_;  // where the whole chunks in the pending output end
    std::mutex mutex_;
    std::condition_variable work_;   // a batch is waiting, or the run is over
    std::condition_variable idle_;   // the waiting batch is written
    TextBuffer batch_;               // being written while `full_`, else the spare buffer
    std::vector<std::size_t> batchends_;
    bool full_ = false;
    bool stop_ = false;
    std::thread thread_;             // started with the first batch: small documents need none
};

}  // namespace quorvel
