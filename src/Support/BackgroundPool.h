#pragma once

class QThreadPool;

// The pool for long background work (filmstrips, thumbnails, waveforms). Qt's painter and
// image scalers split their own work over the global pool and wait for it on the main
// thread; long jobs there would stall every repaint. Bounded to one core fewer than the
// machine has, so a core is always left for the window. One instance for the whole program.
QThreadPool& backgroundPool();
