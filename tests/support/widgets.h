#pragma once
// Tests reach a window's controls by their object names, as a user's
// tools would, never through its members.

#include <QObject>
#include <QTest>

namespace klaxor::test {

template <class T = QObject>
T *child(const QObject *parent, const QString &name) {
    T *found = parent->findChild<T *>(name);
    if (!found) qFatal("no child %s of type %s", qPrintable(name), T::staticMetaObject.className());
    return found;
}

}  // namespace klaxor::test
