// The toolkit's own start-up for startup_process_bench: an application and one empty top-level
// window of the program's first size (1012 by 661 unless given), shown.
//
//   bare_qt_window [width height]
#include <QApplication>
#include <QWidget>

#include <cstdlib>

int main(int argc, char** argv) {
  QApplication application(argc, argv);
  QWidget window;
  window.resize(argc == 3 ? std::atoi(argv[1]) : 1012, argc == 3 ? std::atoi(argv[2]) : 661);
  window.show();
  return QApplication::exec();
}
