// Services of the evaluation and calibration to the program (see eval_services.h).
