// What the program's own X connections ask of the event loop they run in, so that they need no
// toolkit class: a descriptor served whenever it can be read, a call before a loop sleeps,
// whether the handler running came from the layer's own wait, and the end of every loop.
#pragma once

namespace pom::x {

class XEventLoop {
 public:
  using Ready = void (*)(void* context);
  // `ready` runs whenever `fd` can be read, in whichever loop waits; `first` serves it before the
  // descriptors watched already, for news that their handlers should find in hand.
  virtual void Watch(int fd, Ready ready, void* context, bool first = false) = 0;
  // May be called from the descriptor's own handler, and for a descriptor no longer watched.
  virtual void Unwatch(int fd) = 0;
  // `call` runs each time a loop is about to sleep, until stopped by the same context.
  virtual void BeforeSleep(Ready call, void* context) = 0;
  virtual void StopBeforeSleep(void* context) = 0;
  // Whether the innermost handler running was served by the layer's own wait rather than by the
  // toolkit: input the toolkit delivered may follow pointer moves the X events never showed.
  virtual bool ServedDirectly() const = 0;
  // Ends every loop that runs, so that the program winds down with `status`.
  virtual void EndLoops(int status) = 0;

 protected:
  ~XEventLoop() = default;
};

}  // namespace pom::x
