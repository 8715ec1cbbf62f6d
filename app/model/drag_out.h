// What a drag out of the program's lists carries, and the one end-of-drag
// rule they share.
#pragma once

class DragOut {
 public:
  static DragOut& shared() {
    static DragOut d;
    return d;
  }
  // True when the latest drop was accepted by one of the program's own drop
  // targets; cleared when a drag starts from a list table.
  bool droppedInside = false;
};
