#pragma once

#include <QString>

// The text a dialog is editing for one field of a record. Core code reads it; the dialog's
// line edit writes it.
struct TextEditingController
{
    QString text;
};
