// The spectrum view's services to the program (see view_services.h).
