alter table pupil add column phone varchar(20);
alter table school_class add column head_teacher varchar(200);
-- The release's Verifier check refuses the update while two classes share a title in a year.
alter table school_class add constraint uq_school_class_title unique (title, study_year);
