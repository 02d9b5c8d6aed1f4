#pragma once

class QThreadPool;

// The pool for long background work (filmstrips, thumbnails, waveforms). Qt's painter and
// image scalers split their own work over the global pool and wait for it on the main
// thread; long jobs there would stall every repaint. Bounded to one core fewer than the
// machine has, so a core is always left for the window. One instance for the whole program.
QThreadPool& backgroundPool();

// The pool for background work that only fills in what is not on screen yet (the rest of a
// filmstrip): two threads at most, each lowered to a nice value of 10 by its first job for
// the rest of its life (an unprivileged thread cannot raise its priority again), so that
// they yield to the window and to the background pool. One instance for the whole program.
QThreadPool& lowPriorityPool();

// Lowers the calling thread to the low-priority pool's priority; for that pool's jobs only.
void lowerCurrentThreadPriority();
