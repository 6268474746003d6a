// Writing a large entry on a thread of its own: the decoding thread fills one
// buffer while the other is checked and written, so decoding, the CRC and the
// kernel's copy into the file overlap instead of taking turns.
#pragma once

#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <exception>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

namespace unzip32 {

class WriteBehind {
 public:
  using Writer = std::function<void(const uint8_t *data, size_t length)>;
  // `write` runs on the writing thread, one buffer at a time.
  WriteBehind(Writer write, size_t bufferSize);
  // Waits for the write in flight, then stops; its error, if any, is dropped:
  // the caller is already leaving on an error of its own.
  ~WriteBehind();
  WriteBehind(const WriteBehind &) = delete;
  WriteBehind &operator=(const WriteBehind &) = delete;

  // The buffer to fill next, of bufferSize() bytes; it is not being written.
  uint8_t *buffer() { return buffers_[filling_].data(); }
  size_t bufferSize() const { return buffers_[0].size(); }
  // Hands the first `length` bytes of buffer() to the writing thread, after
  // the buffer handed before has been written. Raises what a write raised.
  void hand(size_t length);
  // Returns once every byte handed over is written; raises what a write raised.
  void finish();

 private:
  void waitIdle(std::unique_lock<std::mutex> &lock);
  void work();

  const Writer write_;
  std::vector<uint8_t> buffers_[2];
  int filling_ = 0;

  std::mutex mutex_;
  std::condition_variable changed_;
  bool writing_ = false;  // buffers_[1 - filling_] is handed over and not yet written
  size_t handedLength_ = 0;
  bool stopping_ = false;
  std::exception_ptr error_;
  std::thread thread_;
};

}  // namespace unzip32
