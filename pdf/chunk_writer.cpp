// Appends full chunks of output to the file on a second thread.
#include "pdf/chunk_writer.h"

#include <utility>

namespace quorvel {

void appendchunk(ConversionState& st, const Platform&, std::string_view text) {
    try {
        if (st.output == nullptr) throw std::logic_error("No output file is open");
        st.output->write(text);
    } catch (const FileError& e) {
        if (!st.status.writefailed) st.status.writereason = e.reason();
        st.status.writefailed = true;
    } catch (const std::exception& e) {
        if (!st.status.writefailed) st.status.writereason = e.what();
        st.status.writefailed = true;
    }
}

ChunkWriter::ChunkWriter(ConversionState& st, const Platform& pf) : st_(st), pf_(pf) {
    ends_.reserve(kBatch);
    batchends_.reserve(kBatch);
    st_.chunkstart = 0;
    st_.chunkwriter = this;
}

ChunkWriter::~ChunkWriter() {
    if (!thread_.joinable()) {
        // A document of one batch or less: starting a thread would cost more than it saves.
        appendchunks(st_.outbuffer.view(), ends_);
    } else {
        if (!ends_.empty()) handover();
        {
            std::unique_lock lock(mutex_);
            idle_.wait(lock, [this] { return !full_; });
            stop_ = true;
        }
        work_.notify_one();
        thread_.join();
    }
    st_.outbuffer.clear();
    st_.chunkstart = 0;
    st_.chunkwriter = nullptr;
}

void ChunkWriter::endchunk() {
    ends_.push_back(st_.outbuffer.size());
    st_.chunkstart = st_.outbuffer.size();
    if (ends_.size() == kBatch) handover();
}

void ChunkWriter::appendchunks(std::string_view text, const std::vector<std::size_t>& ends) {
    std::size_t start = 0;
    for (const std::size_t end : ends) {
        appendchunk(st_, pf_, text.substr(start, end - start));
        start = end;
    }
}

void ChunkWriter::handover() {
    std::unique_lock lock(mutex_);
    idle_.wait(lock, [this] { return !full_; });
    std::swap(batch_, st_.outbuffer);
    std::swap(batchends_, ends_);
    // The worker writes up to the batch's last whole chunk; anything after it
    // (only a failed run leaves any) goes along unwritten.
    st_.outbuffer.clear();
    ends_.clear();
    st_.chunkstart = 0;
    full_ = true;
    if (!thread_.joinable()) {
        thread_ = std::thread([this] { run(); });
    } else {
        work_.notify_one();
    }
}

void ChunkWriter::run() {
    std::unique_lock lock(mutex_);
    for (;;) {
        work_.wait(lock, [this] { return full_ || stop_; });
        if (!full_) return;
        lock.unlock();
        appendchunks(batch_.view(), batchends_);
        lock.lock();
        full_ = false;
        idle_.notify_one();
    }
}

}  // namespace quorvel
