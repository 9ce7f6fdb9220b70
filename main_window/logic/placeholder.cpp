// The main window's Qt-free procedures: settings file, PDZ load, start-up steps.
