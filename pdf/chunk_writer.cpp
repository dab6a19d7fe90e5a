// Appends full chunks of output to the file on a second thread.
#include "pdf/chunk_writer.h"

#include <utility>

namespace quorvel {

void appendchunk(ConversionState& st, const Platform& pf, std::string_view text) {
    try {
        pf.files.append(st.outfile, text);
        st.status.flushedany = true;
    } catch (const FileError& e) {
        if (!st.status.writefailed) st.status.writereason = e.reason();
        st.status.writefailed = true;
        if (e.touched()) st.status.flushedany = true;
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
    finish();
    st_.chunkwriter = nullptr;
    // What stays pending is whatever followed the last whole chunk, as without a writer.
    st_.chunkstart = 0;
}

void ChunkWriter::endchunk() {
    ends_.push_back(st_.outbuffer.size());
    st_.chunkstart = st_.outbuffer.size();
    if (ends_.size() == kBatch) handover();
}

void ChunkWriter::handover() {
    std::unique_lock lock(mutex_);
    idle_.wait(lock, [this] { return !full_; });
    // The text after the last whole chunk goes on with the next batch.
    const std::size_t whole = ends_.back();
    const std::string_view rest = st_.outbuffer.view().substr(whole);
    batch_.clear();
    batch_.append(rest);
    std::swap(batch_, st_.outbuffer);
    std::swap(batchends_, ends_);
    ends_.clear();
    st_.chunkstart = st_.outbuffer.size();
    full_ = true;
    if (!thread_.joinable()) {
        thread_ = std::thread([this] { run(); });
    } else {
        work_.notify_one();
    }
}

void ChunkWriter::finish() {
    if (!thread_.joinable()) {
        // A document of one batch or less: starting a thread would cost more than it saves.
        writehere();
        return;
    }
    if (!ends_.empty()) handover();
    {
        std::unique_lock lock(mutex_);
        idle_.wait(lock, [this] { return !full_; });
        stop_ = true;
    }
    work_.notify_one();
    if (thread_.joinable()) thread_.join();
    std::lock_guard lock(mutex_);
    stop_ = false;  // a later batch is written on a new thread
}

void ChunkWriter::writehere() {
    const std::string_view text = st_.outbuffer.view();
    std::size_t start = 0;
    for (const std::size_t end : ends_) {
        appendchunk(st_, pf_, text.substr(start, end - start));
        start = end;
    }
    ends_.clear();
    st_.chunkstart = 0;
    if (start == text.size()) {
        st_.outbuffer.clear();
    } else if (start > 0) {  // what follows the last whole chunk stays pending
        TextBuffer rest;
        rest.append(text.substr(start));
        std::swap(rest, st_.outbuffer);
    }
}

void ChunkWriter::run() {
    std::unique_lock lock(mutex_);
    for (;;) {
        work_.wait(lock, [this] { return full_ || stop_; });
        if (!full_) return;
        lock.unlock();
        const std::string_view text = batch_.view();
        std::size_t start = 0;
        for (const std::size_t end : batchends_) {
            appendchunk(st_, pf_, text.substr(start, end - start));
            start = end;
        }
        lock.lock();
        full_ = false;
        idle_.notify_one();
    }
}

}  // namespace quorvel
