#pragma once
// Objects of classes built without run-time type information (ForeignObjects.cpp).
class QObject;
class QWidget;

QWidget* makeForeignWidget(QWidget* parent);
QObject* makeForeignObject(QObject* parent);
