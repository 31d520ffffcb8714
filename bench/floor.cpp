// The floor: the least any Qt Widgets program with a running clock costs.
// Klaxor's CPU and memory are judged as ratios against it.

#include <QApplication>
#include <QLabel>
#include <QListWidget>
#include <QTime>
#include <QTimer>
#include <QVBoxLayout>
#include <QWidget>

int main(int argc, char *argv[]) {
    QApplication app(argc, argv);
    QWidget window;
    auto *layout = new QVBoxLayout(&window);
    auto *list = new QListWidget(&window);
    list->addItem(QStringLiteral("Floor"));
    layout->addWidget(list, 1);
    auto *clock = new QLabel(&window);
    layout->addWidget(clock);

    QTimer tick;
    QObject::connect(&tick, &QTimer::timeout, clock,
                     [clock] { clock->setText(QTime::currentTime().toString(QStringLiteral("HH:mm:ss"))); });
    tick.start(1000);

    // Klaxor's main window size, so both paint the same area.
    window.resize(620, 380);
    window.show();
    return app.exec();
}
