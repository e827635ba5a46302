#pragma once

// SIGINT, SIGTERM and SIGHUP (a closed terminal, a dropped ssh link) turned into a readable
// descriptor (the self-pipe): the handler only writes one byte; the event loop sees the pipe
// readable and ends in an orderly way (logging out). One per process, owned by main(); the previous
// handlers come back when it goes.
namespace linnet::monitor {

class SignalPipe {
 public:
  SignalPipe();
  ~SignalPipe();
  SignalPipe(const SignalPipe&) = delete;
  SignalPipe& operator=(const SignalPipe&) = delete;

  // False when the pipe or the handlers could not be set up.
  bool Ok() const { return ok_; }
  // Readable once a signal arrived.
  int Fd() const { return readFd_; }
  // The last signal caught, 0 for none.
  int Signal() const;

 private:
  bool ok_ = false;
  int readFd_ = -1;
  int writeFd_ = -1;
};

}  // namespace linnet::monitor
