#pragma once
// Ctrl+V through the XTest extension on a private Xlib display. Use it from one thread (the GUI
// thread). "Post-event access" is the presence of XTest.
#include "platform/keys/Keys.h"

struct _XDisplay;

namespace tarvo::keys {

class XTestKeyPoster final : public KeyPoster {
 public:
  XTestKeyPoster();
  ~XTestKeyPoster() override;
  XTestKeyPoster(const XTestKeyPoster&) = delete;
  XTestKeyPoster& operator=(const XTestKeyPoster&) = delete;

  bool canPostEvents() override;
  PostOutcome postPaste(Seconds modifierWait) override;

 private:
  bool keysHeld();

  _XDisplay* display_ = nullptr;
  bool xtest_ = false;
};

}  // namespace tarvo::keys
