// The direct reader in a thread of its own. The reader thread owns the library's handle once the
// file is open (a handle is never used by two threads, and never cloned) and turns each table
// into blocks of decoded rows with the warnings that belong before each row or after the last.
// The converting thread takes the blocks in order and gives rows and warnings exactly where the
// single-threaded read would. Blocks are recycled: a fixed number exists, their strings keep
// their storage, so memory does not grow with the source.
#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <deque>
#include <exception>
#include <memory>
#include <mutex>
#include <optional>
#include <span>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "converter/mdb_source.h"
#include "converter/read_ahead_source.h"
#include "converter/run_error.h"
#include "converter/source_db.h"
#include "fileutil/code_page.h"

namespace {

constexpr std::size_t BlocksInFlight = 4;
constexpr std::size_t RowsPerBlock = 1024;
// A block of long memos is handed on early, so that blocks stay small; a string kept for reuse
// holds at most this much storage.
constexpr std::size_t BytesPerBlock = 8u << 20;
constexpr std::size_t KeptStorage = 64u << 10;

// A warning and where it is given: before the block's row At, or after its last row.
struct Notice {
  std::size_t At;
  std::string Text;
};

struct Block {
  std::size_t Table = 0;
  // The first block of a table carries what Select gives.
  bool First = false;
  std::vector<std::string> Names;
  std::optional<std::size_t> Counted;
  std::size_t Columns = 0;
  std::size_t Rows = 0;
  std::vector<std::string> Values;       // Rows x Columns, storage kept from use to use
  std::vector<std::size_t> Positions;    // each row's place in its table
  std::vector<Notice> Notices;
  std::size_t Bytes = 0;
  // The table ends with this block: read whole, or ended by Error (Select or a fetch failed).
  bool Last = false;
  std::size_t Fetched = 0;
  std::exception_ptr Error;

  void Start(std::size_t table, std::size_t columns) {
    Table = table;
    First = Last = false;
    Names.clear();
    Counted.reset();
    Columns = columns;
    Rows = Bytes = Fetched = 0;
    Positions.clear();
    Notices.clear();
    Error = nullptr;
    // What a long memo left behind is not kept: blocks stay small whatever they held.
    for (std::string& value : Values)
      if (value.capacity() > KeptStorage) std::string().swap(value);
  }
};

// Blocks passed from the reader thread to the converting thread, and back once used.
class BlockChannel {
 public:
  BlockChannel() {
    for (std::size_t i = 0; i < BlocksInFlight; ++i) free_.push_back(std::make_unique<Block>());
  }

  // A block to fill; nullptr once stopped.
  std::unique_ptr<Block> TakeFree() {
    std::unique_lock lock(mutex_);
    changed_.wait(lock, [&] { return stopped_ || !free_.empty(); });
    if (stopped_) return nullptr;
    auto block = std::move(free_.back());
    free_.pop_back();
    return block;
  }
  void PutFull(std::unique_ptr<Block> block) { HandOver(full_, std::move(block)); }
  // The next filled block, in order; nullptr when the reader has ended without one.
  std::unique_ptr<Block> TakeFull() {
    std::unique_lock lock(mutex_);
    changed_.wait(lock, [&] { return stopped_ || ended_ || !full_.empty(); });
    if (full_.empty()) return nullptr;
    auto block = std::move(full_.front());
    full_.pop_front();
    return block;
  }
  void GiveBack(std::unique_ptr<Block> block) { HandOver(free_, std::move(block)); }
  void Stop() {
    {
      const std::lock_guard lock(mutex_);
      stopped_ = true;
    }
    stoppedFlag_.store(true, std::memory_order_relaxed);
    changed_.notify_all();
  }
  bool Stopped() const { return stoppedFlag_.load(std::memory_order_relaxed); }
  // Tables up to count may be read: the converting thread has asked for them.
  void Allow(std::size_t count) {
    {
      const std::lock_guard lock(mutex_);
      allowed_ = std::max(allowed_, count);
    }
    changed_.notify_all();
  }
  // Waits until table may be read; false once stopped.
  bool WaitAllowed(std::size_t table) {
    std::unique_lock lock(mutex_);
    changed_.wait(lock, [&] { return stopped_ || allowed_ > table; });
    return !stopped_;
  }
  // The reader has handed on all it will.
  void End() {
    {
      const std::lock_guard lock(mutex_);
      ended_ = true;
    }
    changed_.notify_all();
  }

 private:
  // Files a block on one side under the lock and wakes whoever waits for it.
  template <typename Queue>
  void HandOver(Queue& queue, std::unique_ptr<Block> block) {
    {
      const std::lock_guard lock(mutex_);
      queue.push_back(std::move(block));
    }
    changed_.notify_all();
  }

  std::mutex mutex_;
  std::condition_variable changed_;
  std::vector<std::unique_ptr<Block>> free_;
  std::deque<std::unique_ptr<Block>> full_;
  std::size_t allowed_ = 0;
  bool stopped_ = false;
  bool ended_ = false;
  std::atomic<bool> stoppedFlag_{false};  // read once a row without the lock
};

// Warnings of the open go to the run at once (the converting thread opens); from then on, into
// the block being filled, or nowhere once the read is left.
class ForwardedWarnings : public SourceWarnings {
 public:
  explicit ForwardedWarnings(SourceWarnings& run) : run_(run) {}
  void Warn(const std::string& text) override {
    if (discard_) return;
    if (block_ == nullptr) run_.Warn(text);
    else block_->Notices.push_back({block_->Rows, text});
  }
  void Into(Block* block) {
    block_ = block;
    discard_ = false;
  }
  void Discard() { discard_ = true; }

 private:
  SourceWarnings& run_;
  Block* block_ = nullptr;
  bool discard_ = false;
};

class ReadAheadSource;

class ReadAheadCursor : public SourceCursor {
 public:
  ReadAheadCursor(ReadAheadSource& source, const std::string& table, std::unique_ptr<Block> first,
                  SourceWarnings& warnings)
      : source_(source), warnings_(warnings), block_(std::move(first)),
        fields_(table, std::move(block_->Names)), counted_(block_->Counted) {}
  ReadAheadCursor(const ReadAheadCursor&) = delete;
  ReadAheadCursor& operator=(const ReadAheadCursor&) = delete;
  ~ReadAheadCursor() override;

  const SourceFields& Fields() const override { return fields_; }
  std::optional<std::size_t> Counted() const override { return counted_; }
  std::size_t Fetched() const override { return fetched_; }
  SourceRow Row() const override {
    return SourceRow(fields_,
                     std::span<const std::string>(block_->Values.data() + row_ * block_->Columns,
                                                  block_->Columns),
                     block_->Positions[row_]);
  }

  bool Next() override;

 private:
  void GiveNotices(std::size_t at) {
    while (notice_ < block_->Notices.size() && block_->Notices[notice_].At == at)
      warnings_.Warn(block_->Notices[notice_++].Text);
  }

  ReadAheadSource& source_;
  SourceWarnings& warnings_;
  std::unique_ptr<Block> block_;
  SourceFields fields_;
  std::optional<std::size_t> counted_;
  std::size_t next_ = 0;    // the block's row that Next gives next
  std::size_t row_ = 0;     // the block's current row
  std::size_t notice_ = 0;  // the block's first notice not given yet
  std::size_t fetched_ = 0;
  bool complete_ = false;
};

class ReadAheadSource : public SourceDb {
 public:
  ReadAheadSource(const std::string& path, std::vector<std::string> tables, SourceWarnings& warnings)
      : warnings_(warnings), forwarded_(warnings), tables_(std::move(tables)) {
    source_ = OpenMdbSource(path, forwarded_);
    reader_ = std::thread([this] { Read(); });
  }
  ReadAheadSource(const ReadAheadSource&) = delete;
  ReadAheadSource& operator=(const ReadAheadSource&) = delete;
  ~ReadAheadSource() override { Stop(); }

  std::unique_ptr<SourceCursor> Select(const std::string& table) override {
    if (!direct_ && (next_ >= tables_.size() || tables_[next_] != table)) ReadDirectly();
    if (direct_) return source_->Select(table);
    channel_.Allow(++next_);
    std::unique_ptr<Block> first = channel_.TakeFull();
    if (first == nullptr) throw RunError("\"select * from " + table + "\" failed: the read has ended");
    if (!first->First && !first->Error) {
      // The previous table's cursor was left before its end and is still there.
      channel_.GiveBack(std::move(first));
      ReadDirectly();
      return source_->Select(table);
    }
    if (!first->First) {
      // Select itself failed.
      for (const Notice& notice : first->Notices) warnings_.Warn(notice.Text);
      const std::exception_ptr error = first->Error;
      channel_.GiveBack(std::move(first));
      Stop();
      std::rethrow_exception(error);
    }
    return std::make_unique<ReadAheadCursor>(*this, table, std::move(first), warnings_);
  }

  std::unique_ptr<Block> TakeFull() { return channel_.TakeFull(); }
  void GiveBack(std::unique_ptr<Block> block) { channel_.GiveBack(std::move(block)); }

  // Asked for another table than the next one read ahead: the reader thread ends, and from here
  // on this thread reads through the handle itself.
  void ReadDirectly() {
    Stop();
    forwarded_.Into(nullptr);
    direct_ = true;
  }

  // Ends the reader thread (at its next row) and waits for it.
  void Stop() {
    channel_.Stop();
    if (reader_.joinable()) reader_.join();
  }

 private:
  // The reader thread: every table in order, until one fails or the source is left. A table is
  // begun only once it is asked for: standard error is captured while a table is read, and the
  // converting thread must never report an error of its own into that capture (it may fail
  // between two tables, and it leaves a table only through its cursor, which stops this thread).
  void Read() {
    for (std::size_t t = 0; t < tables_.size(); ++t)
      if (!channel_.WaitAllowed(t) || !ReadTable(t)) break;
    forwarded_.Discard();
    channel_.End();
    ReleaseThreadCodePages();
  }

  // False when the read must not go on (an error, or stopped).
  bool ReadTable(std::size_t t) {
    std::unique_ptr<Block> block = channel_.TakeFree();
    if (block == nullptr) return false;
    block->Start(t, 0);
    forwarded_.Into(block.get());
    try {
      const std::unique_ptr<SourceCursor> cursor = source_->Select(tables_[t]);
      block->First = true;
      block->Names = cursor->Fields().Names();
      block->Counted = cursor->Counted();
      block->Columns = block->Names.size();
      bool stopped = false;
      while (!stopped && cursor->Next()) {
        Append(*block, cursor->Row());
        if (block->Rows == RowsPerBlock || block->Bytes >= BytesPerBlock) {
          forwarded_.Discard();  // the block is the converting thread's now
          channel_.PutFull(std::move(block));
          block = channel_.TakeFree();
          if (block == nullptr) break;
          block->Start(t, cursor->Fields().Names().size());
          forwarded_.Into(block.get());
        }
        stopped = channel_.Stopped();
      }
      if (block == nullptr || stopped) {
        // Left: what the cursor still says at its end goes nowhere.
        forwarded_.Discard();
        return false;
      }
      block->Fetched = cursor->Fetched();
    } catch (...) {
      block->Error = std::current_exception();
    }
    // The cursor is gone: its last warnings are in the block.
    forwarded_.Discard();
    block->Last = true;
    const bool failed = block->Error != nullptr;
    channel_.PutFull(std::move(block));
    return !failed;
  }

  static void Append(Block& block, const SourceRow& row) {
    const std::span<const std::string> values = row.Values();
    const std::size_t at = block.Rows * block.Columns;
    if (block.Values.size() < at + values.size()) block.Values.resize(at + values.size());
    for (std::size_t c = 0; c < values.size(); ++c) {
      block.Values[at + c].assign(values[c]);
      block.Bytes += values[c].size();
    }
    block.Positions.push_back(row.Position());
    ++block.Rows;
  }

  SourceWarnings& warnings_;
  ForwardedWarnings forwarded_;  // before the source: it outlives it
  std::vector<std::string> tables_;
  std::size_t next_ = 0;  // the table Select gives next
  bool direct_ = false;   // read in this thread, the reader thread ended
  std::unique_ptr<SourceDb> source_;
  BlockChannel channel_;
  std::thread reader_;
};

ReadAheadCursor::~ReadAheadCursor() {
  if (block_) source_.GiveBack(std::move(block_));
  // Left before its end: the run is ending, and the reader must not go on (nor hold standard
  // error captured) while it reports.
  if (!complete_) source_.Stop();
}

bool ReadAheadCursor::Next() {
  if (complete_) return false;
  for (;;) {
    GiveNotices(next_);
    if (next_ < block_->Rows) {
      row_ = next_++;
      fetched_ = block_->Positions[row_];
      return true;
    }
    if (block_->Last) {
      complete_ = true;
      fetched_ = block_->Fetched;
      if (block_->Error) {
        const std::exception_ptr error = block_->Error;
        source_.GiveBack(std::move(block_));
        source_.Stop();
        std::rethrow_exception(error);
      }
      return false;
    }
    source_.GiveBack(std::move(block_));
    block_ = source_.TakeFull();
    if (block_ == nullptr) throw RunError(fields_.Table() + ": the read ended early");
    next_ = row_ = notice_ = 0;
  }
}

}  // namespace

std::unique_ptr<SourceDb> OpenMdbSourceReadAhead(const std::string& path,
                                                 std::vector<std::string> tables,
                                                 SourceWarnings& warnings) {
  return std::make_unique<ReadAheadSource>(path, std::move(tables), warnings);
}
