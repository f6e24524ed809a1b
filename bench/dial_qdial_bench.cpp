// The peer of bench-dial: Qt 5's QDial taking one mouse move with the button held,
// 300 × 300, wrapping and tracking on, range 0..359, on the offscreen platform. Kept in
// its own file, apart from the platform's headers.
#include <benchmark/benchmark.h>

#include "FixedIterations.h"

#include <QApplication>
#include <QDial>
#include <QMouseEvent>
#include <cmath>

namespace {

void BM_QDialMouseMove(benchmark::State& state) {
  qputenv("QT_QPA_PLATFORM", "offscreen");
  static int argc = 1;
  static char name[] = "bench-dial";
  static char* argv[] = {name, nullptr};
  static QApplication* app = new QApplication(argc, argv);
  QDial dial;
  dial.resize(300, 300);
  dial.setWrapping(true);
  dial.setTracking(true);
  dial.setRange(0, 359);
  dial.show();
  app->processEvents();
  const double kDegree = 3.141592653589793 / 180;
  auto at = [](double angle) {
    return QPointF(150 + 110 * std::cos(angle), 150 - 110 * std::sin(angle));
  };
  double angle = 0;
  QMouseEvent press(QEvent::MouseButtonPress, at(angle), Qt::LeftButton, Qt::LeftButton,
                    Qt::NoModifier);
  QApplication::sendEvent(&dial, &press);
  long events = 0;
  int lastValue = dial.value();
  long changes = 0;
  for (auto _ : state) {
    angle -= kDegree;
    QMouseEvent move(QEvent::MouseMove, at(angle), Qt::NoButton, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(&dial, &move);
    if (dial.value() != lastValue) {
      lastValue = dial.value();
      ++changes;
    }
    if (++events % 64 == 0) {
      state.PauseTiming();
      app->processEvents();
      state.ResumeTiming();
    }
  }
  state.counters["value_changes_per_event"] =
      benchmark::Counter(static_cast<double>(changes) / static_cast<double>(events));
  QMouseEvent release(QEvent::MouseButtonRelease, at(angle), Qt::LeftButton, Qt::NoButton,
                      Qt::NoModifier);
  QApplication::sendEvent(&dial, &release);
}
BENCHMARK(BM_QDialMouseMove)->Apply(bench::fixedIterations);

}  // namespace
