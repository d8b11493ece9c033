#pragma once
// The program-wide windows the main block creates after the key pad: Form2 (password dialog),
// Form3 (About), Form4 (list picker) and Form5 (lock notice). They belong to the key pad: each
// is transient for it and stacks above it. DestroyProgramWindows runs before the key pad goes.

class QWidget;

void CreateProgramWindows(QWidget* keyPad);
void DestroyProgramWindows();
