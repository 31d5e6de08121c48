// The precompiled headers of the targets that use Qt Widgets.
#pragma once
#include "Std.h"

#include <QApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QObject>
#include <QPainter>
#include <QPointer>
#include <QPushButton>
#include <QString>
#include <QTimer>
#include <QVBoxLayout>
#include <QWidget>
