#pragma once
// The program-wide windows the main block creates after the key pad: Form2 (password dialog),
// Form3 (About), Form4 (list picker) and Form5 (lock notice).

void CreateProgramWindows();
void DestroyProgramWindows();
