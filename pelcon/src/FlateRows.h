#pragma once
// Image planes as one zlib stream of PNG-filtered rows, for PDF image streams
// with /FlateDecode and /DecodeParms << /Predictor 15 ... >>.
//
// The filtered bytes are cut into blocks of a fixed size, whatever the rows,
// and the blocks are deflated by worker threads, each primed with the 32 KiB
// before it, so the stream is byte for byte the same for any thread count.
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

namespace pelcon {

class FlateRowWriter {
 public:
  // Bytes of filtered input a block holds (the last block may hold fewer).
  static constexpr size_t kBlockBytes = 256 * 1024;
  // Block input (with its dictionary) allowed in flight at once, over all workers.
  static constexpr size_t kMaxBytesInFlight = 64 * 1024 * 1024;

  // Rows of `rowBytes` bytes; `bytesPerPixel` (at least 1) is how far back the
  // Sub, Average and Paeth filters look. The stream goes to `fd` from `offset`.
  // `threads` 0 means one a core; 1 compresses on the calling thread.
  FlateRowWriter(int fd, uint64_t offset, size_t rowBytes, size_t bytesPerPixel, unsigned threads = 0);
  ~FlateRowWriter();
  FlateRowWriter(const FlateRowWriter&) = delete;
  FlateRowWriter& operator=(const FlateRowWriter&) = delete;

  // False once a write has failed (and after Finish). Throws std::bad_alloc
  // when memory runs out here or on a worker; later calls then answer false.
  bool AddRow(const uint8_t* row);
  // Ends the stream and stops the workers; false on a write failure.
  bool Finish();
  // Bytes written from `offset`; the stream's length once Finish succeeded.
  uint64_t Length() const { return written_; }

 private:
  struct Block;
  struct Deflater;

  void ChooseAndPut(const uint8_t* row);
  void Submit(bool final);
  void Compress(Block& block, Deflater& deflater);
  void StartWorkerIfNeeded();
  void WorkerLoop();
  void WriteFinished(bool waitForAll);
  void WriteBlock(Block& block);
  void Write(const void* data, size_t size);
  void StopWorkers() noexcept;

  int fd_;
  uint64_t offset_;
  size_t rowBytes_;
  size_t bytesPerPixel_;
  unsigned threads_;
  size_t maxInFlight_;

  std::vector<uint8_t> previous_;  // the row before, unfiltered
  std::unique_ptr<Block> current_;  // being filled
  bool failed_ = false;
  bool finished_ = false;
  uint64_t written_ = 0;
  uint32_t adler_ = 1;
  std::unique_ptr<Deflater> inline_;  // compresses on the calling thread

  // Shared with the workers, under mutex_.
  std::mutex mutex_;
  std::condition_variable work_;
  std::condition_variable done_;
  std::deque<Block*> queue_;
  unsigned idle_ = 0;
  bool stop_ = false;
  std::vector<std::thread> workers_;
  std::deque<std::unique_ptr<Block>> inFlight_;  // submitted, not yet written; oldest first
};

}  // namespace pelcon
